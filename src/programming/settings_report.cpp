/*
 * Builds the text of the settings report as a list of tab-indented lines. It draws on the register
 * image handed in, on the sequence settings in the globals and on the results of the battery and
 * memory estimate. Those results are read and not computed here, so the estimate has to be up to
 * date before the call. Blocks for particular recorder types are slotted in between the common
 * lines. Building the report can also open message boxes, for an impossible start date or a
 * battery warning.
 */
#include "programming/settings_report.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cstring>

#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/feature.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"
#include "foundation/text_util.h"
#include "foundation/type_sets.h"
#include "foundation/utc.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "programming/memory_erase.h"
#include "programming/nms_estimate.h"
#include "programming/nms_report.h"

namespace {

// Kept between reports: the optional source of the group lines, set from outside through
// SetSettingsReportGroupLines.
struct TSettingsReportState {
    TSettingsReportGroupLines GroupLines;
};

// The function-local static is built on first use, so it is ready even when another file's static
// initialiser gets here first.
TSettingsReportState& state()
{
    static TSettingsReportState s;
    return s;
}

// The reset puts a fresh state in place, which also drops the group line source; it has to be set
// again before those lines can reappear.
const GlobalsRegistrar settingsReportReset("programming", [] { state() = TSettingsReportState(); });

const QString Rule46 = QStringLiteral("\t") + QString(46, QLatin1Char('-'));
const QString Rule52 = QStringLiteral("\t") + QString(52, QLatin1Char('-'));
const QString Rule54 = QStringLiteral("\t") + QString(54, QLatin1Char('-'));

// The start the recorder was programmed with, from bytes 18..23 of AImage;
// an impossible date or time is told and replaced.
TDateTime ImageStartTime(const TRegisterImage& AImage)
{
    auto byte = [&](int AAddress) { return static_cast<int>(ImageByteOrZero(AImage, AAddress)); };
    // Fields out of range are first replaced one by one without a message: month 13 becomes 1, day
    // 0 becomes 1, hour 24 becomes 0. The year byte is an offset from 2000, so 24 means 2024.
    const int year = 2000 + byte(20);
    int month = byte(19);
    if (month == 0 || month > 12)
        month = 1;
    int day = byte(18);
    if (day == 0 || day > 31)
        day = 1;
    // Only 30 and 31 February are mended here. The 29th is left to the date check below, since it
    // depends on the year.
    if (month == 2 && (day == 30 || day == 31))
        day = 28;
    TDateTime date = 0;
    // Catches what the single-field repairs let through, such as 31 April or 29 February 2023.
    // Only this case raises the message box, and the date then becomes 1 January 2000 while the
    // time is still taken from the image.
    if (!TryEncodeDate(year, month, day, date)) {
        ThreadSafeMessageBox(QStringLiteral("DateTime error"), QStringLiteral("Error in recorder start date"),
                             MB_ICONERROR, true);
        date = EncodeDate(2000, 1, 1);
    }
    int hour = byte(23);
    if (hour >= 24)
        hour = 0;
    int minute = byte(22);
    if (minute >= 60)
        minute = 0;
    int second = byte(21);
    if (second >= 60)
        second = 0;
    // A TDateTime counts days, so the time is added as a fraction: 06:00:00 is 21600 / 86400 =
    // 0.25.
    return date + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// Returns the text and, through ABytesPerMeasurement, the size from which the caller works out the
// memory capacity. Without an active subtype both come from the tables by type, apart from the
// Roder firmware that uses 2 bytes.
QString TypeMeasuresAndBytes(double& ABytesPerMeasurement)
{
    const TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    if (!logger.GetSubTypeActive()) {
        ABytesPerMeasurement = type == PelluneRoderNr && RoderFirmware22Up()
                                   ? 2.0
                                   : static_cast<double>(BytesPerMeasurement()[static_cast<size_t>(type)]);
        return QLatin1String(MeasuresText[static_cast<size_t>(type)]);
    }
    const uint8_t mode = SubTypeIndex();
    // Modes 0 to 2 record one quantity in 1.5 or 2 bytes, so two measurements at 1.5 take 3 bytes.
    // Higher modes record two quantities in 3 bytes.
    if (mode < 3) {
        ABytesPerMeasurement = (type == TavikQuelpNr && QuelpSubType2()) || type == TavikFennoNr ? 2.0 : 1.5;
        return mode == 2 ? QStringLiteral("Pressure only") : QStringLiteral("Temperature only");
    }
    ABytesPerMeasurement = 3.0;
    return QStringLiteral("Temperature and Conductivity");
}

// Strings together what the firmware can do. At 9600 baud, a version that reaches all four
// thresholds gives "DM/CRC16/9600/MSO/RST" and one below them all gives "CRC8/9600", each after
// two spaces.
QString VersionSuffix()
{
    const TCurrentLogger& logger = CurrentLogger();
    const size_t type = logger.TypeNr();
    const uint8_t version = logger.RecVersion();
    // Firmware from which the recorder keeps the newer memory layout.
    static constexpr TPerTypeBytes NewMemoryMinVersion = {
        255, 255, 16,  255, 9,   11,  17,  2,   5,   4,   3,   3,   14,  9,   1,
        1,   1,   255, 255, 11,  255, 255, 11,  2,   255, 6,   255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 37,  255, 255, 255,
    };
    // The table is indexed by type number, and an entry of 255 keeps the DM mark off for every
    // version below 255.
    QString text = version >= NewMemoryMinVersion[type] ? QStringLiteral("  DM/") : QStringLiteral("  ");
    text += version >= Crc16MinVersion[type] ? QStringLiteral("CRC16/") : QStringLiteral("CRC8/");
    text += QString::number(BaudRate());
    if (version >= MsoMinVersion[type])
        text += QStringLiteral("/MSO");
    if (version >= RstMinVersion[type])
        text += QStringLiteral("/RST");
    if (type == PelluneRoderNr && RoderFirmware22Up())
        text += QStringLiteral("/HighRes");
    else if (type == TavikQuelpNr && QuelpSubType2())
        text += QStringLiteral("/16bit");
    return text;
}

// Joins four bytes, low byte first, and copies the bit pattern into a float. The bytes 00 00 80 3F
// make 0x3F800000, which is 1.0. The memcpy is there because reading the integer through a float
// pointer would be undefined.
float ReadSingle(const TRegisterImage& AImage, int AAddress)
{
    uint32_t bits = 0;
    for (int k = 3; k >= 0; --k)
        bits = (bits << 8) | ImageByteOrZero(AImage, AAddress + k);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t Image24(const TRegisterImage& AImage, int AAddress)
{
    // Low byte first: the bytes 01 02 00 give 0x000201 = 513.
    return ImageByteOrZero(AImage, AAddress) | (ImageByteOrZero(AImage, AAddress + 1) << 8)
           | (static_cast<uint32_t>(ImageByteOrZero(AImage, AAddress + 2)) << 16);
}

// A real in scientific form, at least five characters wide.
QString ScientificText(double AValue)
{
    // Zero and positive values get a space where a minus sign would stand, so the two satellite
    // columns line up: 1.5 becomes " 1.500000000E+00".
    QString text = QString::number(AValue, 'E', 9);
    return (AValue >= 0 ? QStringLiteral(" ") : QString()) + text;
}

// Prints the registers that EncodeHverixTagBlock fills, such as the limits from 175 and the orbit
// data from 195, along with version, size and CRC registers that it does not write. Everything
// comes from AImage, so the report shows the image it was given and not the current tag settings.
void AppendSatelliteTagBlock(QStringList& F, const TRegisterImage& AImage)
{
    auto word = [&](int AAddress) { return QString::number(ImageWordOrZero(AImage, AAddress)); };
    F << QString() << QStringLiteral("\tLimits def.:") << Rule54;
    F << QStringLiteral("\tTilt-limit:               ") + word(175);
    F << QStringLiteral("\tWet-dry limit:            ") + word(177);
    F << QStringLiteral("\tConst depth margin:       ") + word(179);
    F << QStringLiteral("\tConst depth time limit:   ") + word(181);
    F << QStringLiteral("\tSurface depth margin:     ") + word(183);
    F << QStringLiteral("\tSurface depth time limit: ") + word(185);
    if (ProductionMode() && ImageByteOrZero(AImage, 1) == 8)
        F << QString() << QStringLiteral("\tReg[1]=8 => Tout replaced by Ti");
    F << QString() << QStringLiteral("\tLogger location:") << Rule54;
    F << QStringLiteral("\tLatitude: ") + word(187);
    F << QStringLiteral("\tLongitude: ") + word(191);

    // Each satellite takes 38 bytes, 195 to 232 and 233 to 270: two name characters, six words at
    // offsets 2 to 12 and six reals at offsets 14 to 34.
    const int bases[2] = {195, 233};
    QString names[2];
    for (int r = 0; r < 2; ++r) {
        const std::array<uint8_t, 2> field{ImageByteOrZero(AImage, bases[r]), ImageByteOrZero(AImage, bases[r] + 1)};
        const QByteArray name = ReadTwoCharField(field);
        // A name with unprintable bytes is shown as NA, so that stray register contents do not end
        // up in the text.
        names[r] = IsPrintableAnsiText(name) ? QString::fromLatin1(name) : QStringLiteral("NA");
    }
    F << QString() << QStringLiteral("\tOrbital:") << Rule54;
    F << QStringLiteral("\tSatellite: ") + names[0].rightJustified(5, QLatin1Char(' '))
             + names[1].rightJustified(5, QLatin1Char(' '));
    const char* wordLabels[] = {"\tYear:      ", "\tMonth:     ", "\tDay:       ",
                                "\tHour:      ", "\tMinute:    ", "\tSecond:    "};
    // Both satellites share a line. For the day, k = 2, the words come from 195 + 2 + 4 = 201 and
    // 233 + 2 + 4 = 239.
    for (int k = 0; k < 6; ++k)
        F << QLatin1String(wordLabels[k]) + IntToStrWidth(5, ImageWordOrZero(AImage, bases[0] + 2 + 2 * k))
                 + IntToStrWidth(5, ImageWordOrZero(AImage, bases[1] + 2 + 2 * k));
    const char* realLabels[] = {"\tdga:       ", "\tinc:       ", "\tlon_asc:   ",
                                "\td_noeud:   ", "\tts:        ", "\tdgap:      "};
    for (int k = 0; k < 6; ++k)
        F << QLatin1String(realLabels[k]) + ScientificText(ReadSingle(AImage, bases[0] + 14 + 4 * k))
                 + ScientificText(ReadSingle(AImage, bases[1] + 14 + 4 * k));
    F << QString() << QStringLiteral("\tArtic:") << Rule54;
    F << QStringLiteral("\tVersion: ") + QString::number(ImageByteOrZero(AImage, 317)) + QLatin1Char('.')
             + QString::number(ImageByteOrZero(AImage, 318));
    F << QStringLiteral("\tCRC-P: ") + QString::number(Image24(AImage, 291));
    F << QStringLiteral("\tCRC-X: ") + QString::number(Image24(AImage, 294));
    F << QStringLiteral("\tCRC-Y: ") + QString::number(Image24(AImage, 297));
    F << QStringLiteral("\tSize-P: ") + word(285);
    F << QStringLiteral("\tSize-X: ") + word(287);
    F << QStringLiteral("\tSize-Y: ") + word(289);
}

// Explains registers 59 and 60, which EncodeIntervalBlocks fills for this type, and then the
// receive code held in 25 to 29.
void AppendGpsBlock(QStringList& F, const TRegisterImage& AImage)
{
    const uint8_t good = ImageByteOrZero(AImage, 59);
    F << QStringLiteral("\tDigital filter : ") + IntToStrWidth(2, ImageByteOrZero(AImage, 60));
    // Bit 0x02 is tested first, so a value of 3 also reads as three equal codes. With neither bit
    // set, sync and parity are enough.
    F << QStringLiteral("\tGood definition: ")
             + ((good & 0x02) ? QStringLiteral("Three equal codes")
                              : (good & 0x01) ? QStringLiteral("Two equal codes") : QStringLiteral("Sync and parity OK"));
    // Below this serial number the text is fixed, and registers 25 to 29 are not consulted.
    if (CurrentLogger().SerialNumber() < 646) {
        F << QStringLiteral("\tPrim. receive code: Global position") << QStringLiteral("\tResolution approx.: 1220 (m)");
        return;
    }
    const QString ns = ImageByteOrZero(AImage, 25) != 0 ? QStringLiteral("N") : QStringLiteral("S");
    const QString we = ImageByteOrZero(AImage, 26) != 0 ? QStringLiteral("W") : QStringLiteral("E");
    // The hemisphere registers are printed only for codes 1 and 2, and the sector only for code 2.
    // A code above 3 adds no line.
    switch (ImageByteOrZero(AImage, 29)) {
    case 0:
        F << QStringLiteral("\tPrim. receive code: Global position") << QStringLiteral("\tResolution approx.: 1220(m)");
        break;
    case 1:
        F << QStringLiteral("\tPrim. receive code  : FPS-1. Known N/S and E/W")
          << QStringLiteral("\tResolution approx.  : 610(m)") << QStringLiteral("\tLatitude hemisphere : ") + ns
          << QStringLiteral("\tLongitude hemisphere: ") + we;
        break;
    case 2:
        F << QStringLiteral("\tPrim. receive code  : FPS-2. Known N/S, E/W and sector")
          << QStringLiteral("\tResolution approx.  : 70(m)") << QStringLiteral("\tLatitude hemisphere : ") + ns
          << QStringLiteral("\tLongitude hemisphere: ") + we << QStringLiteral("\tSector:")
          << QStringLiteral("\t   Latitude         : ") + QString::number(ImageByteOrZero(AImage, 27))
          << QStringLiteral("\t   Longitude        : ") + QString::number(ImageByteOrZero(AImage, 28));
        break;
    case 3:
        F << QStringLiteral("\tPrim. receive code: Fixed FPS-ID code");
        break;
    default:
        break;
    }
}

}  // namespace

// The source is called each time a report for types 20, 22 or 23 is written, not now, so whatever
// it refers to has to live that long. An empty function switches the lines off.
void SetSettingsReportGroupLines(TSettingsReportGroupLines ASource)
{
    state().GroupLines = std::move(ASource);
}

// The order of the blocks is the layout of the report. AFileName is not opened here: it is
// printed, and its suffix decides whether battery warnings may appear. AImageLast is only handed
// on to the salinity switch test.
void WriteSettingsReportBody(QStringList& F, const QString& AFileName, const TCalcIntervals& AIntervals,
                             const TRegisterImage& AImage, int AImageLast)
{
    TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    const TCD_SET& settings = BatteryCalcSettings();
    const TNmsCalcResult& result = NmsCalcResult();
    const TNewSequenceRecord& sequence = NewSequenceRecord();

    const QString appVersion = QCoreApplication::applicationVersion();
    F << QStringLiteral("\tFilename: ") + AFileName;
    F << QLatin1Char('\t')
             + (appVersion.isEmpty() ? QCoreApplication::applicationName()
                                     : QCoreApplication::applicationName() + QLatin1Char(' ') + appVersion);
    F << Rule46;
    F << QStringLiteral("\tRecorder type               : ") + logger.LoggerTypeName() + EstimateTypeSuffix();
    F << QStringLiteral("\tRecorder number             : ") + logger.RecorderName;
    F << QStringLiteral("\tRecorder version            : ") + RecVersionText() + VersionSuffix();
    double bytesPerMeasurement = 1;
    F << QStringLiteral("\tRecorder measures           : ") + TypeMeasuresAndBytes(bytesPerMeasurement);
    // Rounded to the nearest whole measurement: 65536 bytes at 1.5 each give 43691. A size of 0
    // prints a capacity of 0 instead of dividing by it.
    const qint64 capacity =
        bytesPerMeasurement > 0 ? static_cast<qint64>(std::nearbyint(settings.TotMEM / bytesPerMeasurement)) : 0;
    F << QStringLiteral("\tRecorder memory(Meas/Byte)  : ") + QString::number(capacity) + QStringLiteral(" / ")
             + QString::number(settings.TotMEM);
    F << QStringLiteral("\tMeasurement sequence number : ") + QString::number(SnmsSequenceNumber());
    WritePopUpTagSettings(F, PopUpTagSettings(), 28);
    if (type == PTHverixNr)
        AppendSatelliteTagBlock(F, AImage);

    // Decoded once and used again below, because each decoding of an impossible date would open
    // another message box.
    const TDateTime start = ImageStartTime(AImage);
    F << QStringLiteral("\tRecorder started from PC    : ")
             + FormatDateTime(QStringLiteral("ddddd tt"), start, SystemFormatSettings());
    F << Rule46 << QString();
    if (MultipleIntervals())
        F << QStringLiteral("\tMeasurement interval def.   : Multiple intervals");
    else
        F << QStringLiteral("\tMeasurement interval def.   : Single interval = ") + SingleInterval().Text;
    F << QString();
    WriteMeasurementSettings(F, AImage, QStringLiteral("RDT"), true, false,
                             sequence.SequenceStartDate + sequence.SequenceStartTime, start);

    if (type == TavikGPSNr)
        AppendGpsBlock(F, AImage);
    // These are the counters as they stand at this moment, so they describe the erase only when it
    // ran before the report is written.
    const TEraseProgress& erase = EraseProgress();
    if (type == TavikTarvoFNr) {
        F << QStringLiteral("\tErased data memory in recorder:");
        F << QStringLiteral("\t     Pages:   ") + QString::number(erase.CurrentPage);
        F << QStringLiteral("\t     Sectors: ") + QString::number(erase.CurrentSector);
    }
    if (In(type, {21, 27, 35, 39, 42})) {
        F << QStringLiteral("\tErased data memory in recorder:");
        F << QStringLiteral("\t     Sectors: ") + QString::number(erase.CurrentSector);
    }
    if (TFeatureLogicLevel().Supported(logger)) {
        // Both levels are shown as the raw value and in metres. The working level is read from the
        // image, so it is the one the image would give the recorder, whatever source it was chosen
        // from.
        const uint16_t working = TFeatureLogicLevel::GetWorkingSettingBin(AImage);
        const uint16_t factory = TFeatureLogicLevel::GetFactorySettingBin(logger, AImage);
        F << QString() << QStringLiteral("\tPressure logic limit:   (bin) / (m)");
        F << QStringLiteral("\t                Used:     ") + QString::number(working) + QStringLiteral(" / ")
                 + QString::number(TFeatureLogicLevel::BinToMeters(working));
        F << QStringLiteral("\t             Factory:     ") + QString::number(factory) + QStringLiteral(" / ")
                 + QString::number(TFeatureLogicLevel::BinToMeters(factory));
        if (type == TavikLogicCTDNr)
            F << (IsSalinitySwitchOn(AImage, AImageLast) ? QStringLiteral("\tSalinity Switch   : ON")
                                                         : QStringLiteral("\tSalinity Switch   : OFF"));
    }

    F << QString() << QStringLiteral("\tEstimated time duration and battery usage for NMS") << Rule52;
    if (type == TavikGPSNr) {
        F << QStringLiteral("\tGPS mesurements scheduled  : ") + QString::number(settings.NGPS);
        F << QStringLiteral("\tSI Scheduled               : ") + QString::number(settings.NSI);
    }
    if (In(type, {7, 8, 11}))
        F << QStringLiteral("\tScheduled time (%) in water: ") + QString::number(100 - settings.LTP);
    F << QString();
    // The source may never have been set, and calling an empty std::function would throw, so it is
    // tested first.
    if (In(type, {20, 22, 23}) && state().GroupLines)
        F << state().GroupLines();

    // A battery life of 0 is replaced by 1 to keep the divisions below defined.
    const double life = GetBatteryLife() == 0 ? 1.0 : GetBatteryLife();
    // Both percentages are capped at 100 but have no lower limit. An energy of 150 against a life
    // of 600 gives 25; 700 would give about 117 and is shown as 100.
    const float atInitiation = std::min(static_cast<float>(settings.BEL_Ini * 100.0 / life), 100.0f);
    const float atStart = std::min(static_cast<float>(settings.BEL * 100.0 / life), 100.0f);
    const QString atInitiationText = EstimatePercentText(atInitiation);
    const QString atStartText = EstimatePercentText(atStart);
    // All three conditions are needed to hold back the low battery warning; a rechargeable
    // recorder that was not fully charged is still warned about.
    const bool recharged =
        logger.IsReChargeableType() && TiltSerialVariant() && BatteryCalcResult().BatteryFullyCharged;
    // The suffix is compared in capitals, so .mdt counts too. Reports for such files are written
    // without any battery warning.
    if (QFileInfo(AFileName).suffix().toUpper() != QStringLiteral("MDT")) {
        // At most one of the two boxes appears, and low charge comes first. 1826 days are 5 * 365
        // + 1, five years with one leap day. A freshly recharged recorder below 20 percent skips
        // the first warning but can still get the one about its age.
        if (atStart < 20 && !recharged)
            ThreadSafeMessageBox(QStringLiteral("Low battery"),
                                 QStringLiteral("Warning the logger has ") + atStartText
                                     + QStringLiteral("% battery life left"),
                                 MB_ICONWARNING, true);
        else if (RecorderAgeInDays(RIDImage()) >= 1826)
            ThreadSafeMessageBox(QStringLiteral("Battery warning"),
                                 QStringLiteral("This logger is more than 5 years old and battery estimation has "
                                                "become unreliable"),
                                 MB_ICONWARNING, true);
    }
    F << QStringLiteral("\tBattery energy at initiation time(%)   : ") + atInitiationText;
    F << QStringLiteral("\tBattery energy at measurement start (%): ") + atStartText;
    F << Rule52 << QString();
    // Unlike the warning test above, this does not ask for a full charge, so the recharge
    // registers are printed for such a recorder in any state of charge.
    if (logger.IsReChargeableType() && TiltSerialVariant()) {
        F << QString();
        F << QStringLiteral("\tRecharge number:  ") + QString::number(ImageWordOrZero(AImage, 33));
        F << QStringLiteral("\tRecharge date:    ") + QString::number(ImageByteOrZero(AImage, 35)) + QLatin1Char(':')
                 + QString::number(ImageByteOrZero(AImage, 36)) + QLatin1Char(':')
                 + QString::number(ImageByteOrZero(AImage, 37));
    }
    F << QString();

    // The table is left out when the estimate produced no rows, and also when a simple estimate
    // report is asked for.
    if (!SimpleEstimateReport() && result.RowCount > 0)
        WriteCycleTable(F, AIntervals, TCycleTableStyle::Definition);

    // Shared by the two possible endings, so that battery and memory are reported with the same
    // lines in the same order.
    auto eventLines = [&](const QString& ACaption, TDateTime ATime, int32_t ADays, uint16_t AHours, int32_t ACycle,
                          uint8_t ASlot, uint8_t AInterval, int32_t AMeasurement) {
        F << ACaption + TUtc::DateTimeToString(ATime);
        F << QStringLiteral("\t    After (days:hours)     : ") + QString::number(ADays) + QLatin1Char(':')
                 + QString::number(AHours);
        F << QStringLiteral("\t    In Cycle               : ") + QString::number(ACycle);
        F << QStringLiteral("\t    In sequence            : ") + QString::number(ASlot);
        F << QStringLiteral("\t    In Interval            : ") + QString::number(AInterval);
        F << QStringLiteral("\t    In measurement         : ") + QString::number(AMeasurement);
    };
    // Only one ending is reported. When the estimate does not flag an empty battery, memory full
    // is printed without a test of its own.
    if (result.BatteryOut) {
        eventLines(QStringLiteral("\tBattery runs out           : "), result.BatteryOutTime, result.BatteryOutDays,
                   result.BatteryOutHours, result.BatteryOutCycle, result.BatteryOutSlot, result.BatteryOutInterval,
                   result.BatteryOutMeasurement);
        WriteEstimateCounts(F, result.BatteryOutCounts, false, true);
        F << QString();
    } else {
        eventLines(QStringLiteral("\tMemory full                : "), result.MemoryFullTime, result.MemoryFullDays,
                   result.MemoryFullHours, result.MemoryFullCycle, result.MemoryFullSlot, result.MemoryFullInterval,
                   result.MemoryFullMeasurement);
        WriteEstimateCounts(F, result.MemoryFullCounts, true, false);
    }
    if (In(type, {7, 8, 11}))
        F << QStringLiteral("\t    Total meas. saved      : ") + QString::number(result.SavedMeasurements);
}

void WriteSettingsReportBody(QTextStream& F, const QString& AFileName, const TCalcIntervals& AIntervals,
                             const TRegisterImage& AImage, int AImageLast)
{
    // The whole list is built before anything is written, so message boxes come up before the
    // first line reaches the stream.
    QStringList lines;
    WriteSettingsReportBody(lines, AFileName, AIntervals, AImage, AImageLast);
    // The line ends are written out in full. A device opened in Qt's text mode on Windows would
    // expand the line feed a second time, so it has to be opened without that mode.
    for (const QString& line : lines)
        F << line << QStringLiteral("\r\n");
}

/*
 * Builds the text lines that the two recorder reports share, and writes finished reports to disk.
 * The Append functions add to the caller's list, so the order of the calls is the order of the
 * report, and no file is touched until the list goes to WriteReportText. The values come partly
 * from the register image passed in and partly from shared state such as CurrentLogger,
 * BatteryCalcResult and the link's flags. Both must describe the same recorder at the time of the
 * call, or a report mixes two of them.
 */
#include "memory_reports/report_lines.h"

#include <QDir>

#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/memory_capacity.h"
#include "foundation/part_file_write.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/type_sets.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/memory_pointer.h"
#include "memory_reports/information_report.h"
#include "memory_reports/register_listings.h"
#include "programming/battery_estimate.h"
#include "programming/nms_report.h"

QString ReportDateTimeText(TDateTime AValue)
{
    // The format names the system's own short date and long time, so the same moment prints
    // differently under other regional settings.
    return FormatDateTime(QStringLiteral("ddddd tt"), AValue, SystemFormatSettings());
}

QString ReportTableRow(const QString& AName, qint64 ACount, qint64 APerCent)
{
    // The padding works in place, hence the local copies. After the tab the columns start at 0, 23
    // and 38 (23 + 7 + 8 blanks); the last one is padded too, so a row ends in blanks.
    QString name = AName;
    PadRightSpaces(23, name);
    QString count = QString::number(ACount);
    PadRightSpaces(7, count);
    QString perCent = QString::number(APerCent);
    PadRightSpaces(7, perCent);
    return QLatin1Char('\t') + name + count + Spaces(8) + perCent;
}

QString ReportVersionText(const QString& AVersion, const TPerTypeBytes& ADmMinVersion)
{
    // The parts are independent thresholds on the firmware version, each minimum included. With
    // all of them reached and 19200 baud the text is AVersion followed by "
    // DM/CRC16/19200/MSO/RST"; with none of them reached it is "  CRC8/19200".
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const uint8_t version = logger.RecVersion();
    QString text = AVersion;
    text += version >= ADmMinVersion[type] ? QStringLiteral("  DM/") : QStringLiteral("  ");
    text += version >= Crc16MinVersion[type] ? QStringLiteral("CRC16/") : QStringLiteral("CRC8/");
    text += QString::number(BaudRate());
    if (version >= MsoMinVersion[type])
        text += QStringLiteral("/MSO");
    if (version >= RstMinVersion[type])
        text += QStringLiteral("/RST");
    // The two resolution marks exclude each other, as each belongs to one type; the flag is asked
    // for that type only.
    if (type == PelluneRoderNr && RoderFirmware22Up())
        text += QStringLiteral("/HighRes");
    else if (type == TavikQuelpNr && QuelpSubType2())
        text += QStringLiteral("/16bit");
    return text;
}

void AppendPowerDownLines(QStringList& ALines, const TRegisterImage& AImage, const TPowerDownTexts& ATexts)
{
    const TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    const uint8_t count = ImageByteOrZero(AImage, 57);
    const bool box = IsBoxConnected(type);
    if (count > 0) {
        ALines << QStringLiteral("\tPower-down count     : ") + QString::number(count);
        // The cause is inferred from the count alone: a single power-down is put down to the
        // battery, repeated ones to a bad contact, which is the battery's in a box and the cable's
        // otherwise.
        if (count == 1)
            ALines << ATexts.CausedBy + QStringLiteral("Expired battery");
        else if (box)
            ALines << ATexts.CausedBy + QStringLiteral("Bad battery connection");
        else
            ALines << ATexts.CausedBy + QStringLiteral("Bad cable connection");
        // The recorders that keep the memory position of their power-downs.
        const bool positionKept = In(type, {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                            22, 23, 25, 29, 30, 32, 33, 34, 36, 37, 38, 40, 41, 43, 44})
                                  || (type == TavikTarvoNr && logger.RecVersion() >= 11);
        // For the other recorders the count and the cause are printed without a position.
        if (positionKept) {
            QString first;
            // The second argument picks the power-down: 1 the first, 2 the last. With a count of 1
            // the two would coincide, so only the first is asked for.
            StoredMeasurementsText(1, 1, first);
            if (count == 1) {
                ALines << ATexts.OccurredOnce + first;
            } else {
                QString last;
                StoredMeasurementsText(1, 2, last);
                ALines << ATexts.OccurredFirst + first;
                ALines << ATexts.OccurredLast + last;
            }
        }
    } else if (PowerDownDetected()) {
        // Reached only with a stored count of 0, so a count in the image takes precedence over
        // what was detected in RAM.
        ALines << QStringLiteral("\tPower-down occured   : RAM detection");
    }
    // Tested apart from the count above: a report can carry these lines together with either of
    // the other two, or alone.
    if (box && ImageByteOrZero(AImage, 39) > 0) {
        ALines << QStringLiteral("\tPower-down when connecting to PC");
        ALines << QStringLiteral("\t   Possibly caused by   : Expired battery");
    }
}

void AppendRecorderModeLines(QStringList& ALines, const TRegisterImage& AImage, TDateTime AInitiation,
                             int ALabelWidth)
{
    // Pads the label so that the colons line up. An empty label gives a continuation line, blank
    // up to its colon. The longest label used below has 25 characters, so ALabelWidth must be at
    // least that for an even column.
    const auto line = [&](const QString& ALabel, const QString& AText) {
        QString label = ALabel;
        PadRightSpaces(ALabelWidth, label);
        ALines << QLatin1Char('\t') + label + QStringLiteral(": ") + AText;
    };
    // Only mode 1 prints AInitiation, there as the time the recorder was put to sleep. Modes 2 and
    // 3 differ in whether the data were retrieved; values above 3 are reported as undefined rather
    // than left out.
    switch (ImageByteOrZero(AImage, 45)) {
    case 1:
        line(QStringLiteral("Recorder was last in"), QStringLiteral("Power saving sleep mode"));
        line(QStringLiteral("Recorder was put to sleep"), ReportDateTimeText(AInitiation));
        break;
    case 2:
        line(QStringLiteral("Recorder mode"), QStringLiteral("Sleep mode"));
        line(QString(), QStringLiteral("Data already retrieved"));
        break;
    case 3:
        line(QStringLiteral("Recorder mode"), QStringLiteral("Sleep mode"));
        line(QString(), QStringLiteral("Data NOT retrieved"));
        break;
    case 0:
        line(QStringLiteral("Recorder mode"), QStringLiteral("Measurement mode"));
        break;
    default:
        line(QStringLiteral("Recorder mode"), QStringLiteral("Undefined mode"));
        break;
    }
}

void AppendMemoryUseLines(QStringList& ALines)
{
    const TMBC_RES& r = BatteryCalcResult();
    // Days and hours are joined without leading zeros: 3 days and 4 hours print as 3:4.
    ALines << QStringLiteral("\tMeasurement time (days:hours) : ") + QString::number(r.MeasDays) + QLatin1Char(':')
                  + QString::number(r.MeasHours);
    ALines << QStringLiteral("\tMemory used Byte / (%)        : ") + QString::number(r.Total_Byte)
                  + QStringLiteral("  /  ") + QString::number(r.Total_MUP);
    // Follows the figures it explains: when the flag is set, the use printed above rests on the
    // substituted address.
    if (MeasBytesUsedChanged())
        ALines << QStringLiteral("\tMemory address was corrupt, changed to maximum memory");
}

void AppendBatteryLines(QStringList& ALines, const QString& AAtConnectionLabel)
{
    const TMBC_RES& r = BatteryCalcResult();
    const int mode = DatFormatOptions().DecimalPointMode;
    ALines << QString() << QStringLiteral("\tEstimated battery life calculations");
    // The results are held in tenths of a per cent, so 873 prints as 87.3, with the decimal sign
    // of the data format options.
    ALines << QStringLiteral("\t       At initiation time (%) : ") + FloatToStrWidth(5, 1, mode, r.BSP / 10.0);
    // The caller's label is written as it stands and must bring its own tab and colon.
    if (!AAtConnectionLabel.isEmpty())
        ALines << AAtConnectionLabel + FloatToStrWidth(5, 1, mode, r.BCP / 10.0);
    ALines << QStringLiteral("\t            Remaining now (%) : ") + FloatToStrWidth(5, 1, mode, r.BNP / 10.0);
}

QString ReportTypeSuffix(bool AWithQuelpRfG2)
{
    // The variants every report names come first; the radio heart tag's G2
    // is checked only after them, as before.
    const QString suffix = EstimateTypeSuffix();
    // A variant suffix that was found wins, so the two are never joined; without AWithQuelpRfG2
    // the result may be empty.
    if (!suffix.isEmpty() || !AWithQuelpRfG2)
        return suffix;
    if (CurrentLogger().TypeNr() == TavikQuelpRfHrtNr && QuelpRfHrtV30())
        return QStringLiteral(" (G2)");
    return QString();
}

const char* RunStatusText(uint8_t AStatus)
{
    // Indexed by the status itself: 0 to 2 and 7 to 11 have a text, 3 to 6 have none. The empty
    // places must stay, or "Measuring OK" would no longer answer to 7.
    static const char* const texts[] = {
        "Initiated without starting", "Started but no meas. taken", "Data memory full", nullptr, nullptr, nullptr,
        nullptr, "Measuring OK", "Fatal address write error", "Initiation fault in SNMS",
        "Restart fault: CLK error", "POR before start measuring",
    };
    // A status of 12 or more gives nullptr like the gaps do, so a caller must test the result
    // before making a string of it.
    return AStatus < std::size(texts) ? texts[AStatus] : nullptr;
}

void AppendLogicRecorderCounts(QStringList& ALines, const TRegisterImage& AImage)
{
    ALines << QStringLiteral("\tNumber of measurements taken  : ") + QString::number(BatteryCalcResult().Total_Meas);
    // The saved count is the one from MeasurementsTaken, in spite of that name; the taken count
    // above is the battery calculation's total.
    ALines << QStringLiteral("\tNumber of measurements saved  : ") + QString::number(MeasurementsTaken());
    ALines << QStringLiteral("\tPressure limit (decimal)      : ")
                  + QString::number(TFeatureLogicLevel::GetWorkingSettingBin(AImage));
    // The parentheses are needed, since << binds tighter than the conditional operator.
    if (CurrentLogger().TypeNr() == TavikLogicCTDNr)
        ALines << (IsSalinitySwitchOn(AImage, AImage.Size()) ? QStringLiteral("\tSalinity Switch               : ON")
                                                             : QStringLiteral("\tSalinity Switch               : OFF"));
}

void AppendGpsReceiveLines(QStringList& ALines, const TRegisterImage& AImage, const QString& AFilterHead)
{
    const auto byte = [&AImage](int AAddress) { return ImageByteOrZero(AImage, AAddress); };
    ALines << AFilterHead;
    const uint8_t check = byte(59);
    // Bit 1 outranks bit 0 and the other bits are ignored: 0x03 reads as three equal codes, 0x01
    // as two, 0x04 as sync and parity only.
    ALines << QStringLiteral("\tGood definition: ") + ((check & 0x02)   ? QStringLiteral("Three equal codes")
                                                       : (check & 0x01) ? QStringLiteral("Two equal codes")
                                                                        : QStringLiteral("Sync and parity OK"));
    // Recorders up to and including serial number 645 get the fixed global position text; their
    // bytes 25 to 29 are not looked at.
    if (CurrentLogger().SerialNumber() <= 645) {
        ALines << QStringLiteral("\tPrim. receive code: Global position");
        ALines << QStringLiteral("\tResolution approx.: 1220 (m)");
        return;
    }
    // The receive code format stores the hemispheres as 1 north / east,
    // 0 south / west.
    const auto hemispheres = [&] {
        // Any value other than 0 counts as north or east.
        ALines << QStringLiteral("\tLatitude hemisphere : ") + (byte(25) != 0 ? QStringLiteral("N") : QStringLiteral("S"));
        ALines << QStringLiteral("\tLongitude hemisphere: ") + (byte(26) != 0 ? QStringLiteral("E") : QStringLiteral("W"));
    };
    // The hemispheres are printed for formats 1 and 2, the sector for 2 only. A value above 3 adds
    // no line, so the report then ends with the filter lines.
    switch (byte(29)) {
    case 0:
        ALines << QStringLiteral("\tPrim. receive code: Global position");
        ALines << QStringLiteral("\tResolution approx.: 1220(m)");
        break;
    case 1:
        ALines << QStringLiteral("\tPrim. receive code  : FPS-1. Known N/S and E/W");
        ALines << QStringLiteral("\tResolution approx.  : 610(m)");
        hemispheres();
        break;
    case 2:
        ALines << QStringLiteral("\tPrim. receive code  : FPS-2. Known N/S, E/W and sector");
        ALines << QStringLiteral("\tResolution approx.  : 70(m)");
        hemispheres();
        ALines << QStringLiteral("\tSector:");
        ALines << QStringLiteral("\t   Latitude         : ") + QString::number(byte(27));
        ALines << QStringLiteral("\t   Longitude        : ") + QString::number(byte(28));
        break;
    case 3:
        ALines << QStringLiteral("\tPrim. receive code: Fixed FPS-ID code");
        break;
    default:
        break;
    }
}

void AppendCrcTestLines(QStringList& ALines, const TRitConnectionFacts& AFacts, const QString& AImageName,
                        bool AWithCompareLine)
{
    // The comparison with the .MDD is reported only where no CRC test was made, and the mismatch
    // count only where that file was found; otherwise a count of 0 could be taken for a match.
    if (AFacts.CrcTestOnRid) {
        ALines << QStringLiteral("\tCRC test on ") + AImageName + QStringLiteral("          : Enabled");
        if (AWithCompareLine && AFacts.RidComparedAfterCrcFault)
            ALines << QStringLiteral("\tCRC fault, passed on compare 2xRID");
    } else {
        ALines << QStringLiteral("\tCRC test on ") + AImageName + QStringLiteral("          : Disabled");
        if (AFacts.MddFound)
            ALines << QLatin1Char('\t') + AImageName + QStringLiteral(" v.s. MDD mismatches  : ")
                          + QString::number(DmdErrorCount());
        else
            ALines << QStringLiteral("\t                         : MDD file not found");
    }
}

bool WriteReportBytes(const QString& AFileName, const QByteArray& ABytes, QStringList* AFailures)
{
    // Collected even when the caller passes no list; the return value is then the only sign of a
    // failure.
    QString reason;
    if (WriteFileWhole(AFileName, ABytes, &reason))
        return true;
    if (AFailures)
        AFailures->append(QDir::toNativeSeparators(AFileName) + QStringLiteral(": ") + reason);
    return false;
}

bool WriteReportText(const QString& AFileName, const QStringList& ALines, QStringList* AFailures)
{
    // The whole text is encoded in memory first, so the writer gets the finished bytes in one
    // piece.
    return WriteReportBytes(AFileName, TextFileLinesBytes(ALines), AFailures);
}

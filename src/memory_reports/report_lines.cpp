#include "memory_reports/report_lines.h"

#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/memory_capacity.h"
#include "foundation/text_util.h"
#include "foundation/type_sets.h"
#include "link/connection.h"
#include "link/memory_pointer.h"
#include "programming/battery_estimate.h"

QString ReportDateTimeText(TDateTime AValue)
{
    return FormatDateTime(QStringLiteral("ddddd tt"), AValue, SystemFormatSettings());
}

QString ReportTableRow(const QString& AName, qint64 ACount, qint64 APerCent)
{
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
        if (positionKept) {
            QString first;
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
        ALines << QStringLiteral("\tPower-down occured   : RAM detection");
    }
    if (box && ImageByteOrZero(AImage, 39) > 0) {
        ALines << QStringLiteral("\tPower-down when connecting to PC");
        ALines << QStringLiteral("\t   Possibly caused by   : Expired battery");
    }
}

void AppendRecorderModeLines(QStringList& ALines, const TRegisterImage& AImage, TDateTime AInitiation,
                             int ALabelWidth)
{
    const auto line = [&](const QString& ALabel, const QString& AText) {
        QString label = ALabel;
        PadRightSpaces(ALabelWidth, label);
        ALines << QLatin1Char('\t') + label + QStringLiteral(": ") + AText;
    };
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
    ALines << QStringLiteral("\tMeasurement time (days:hours) : ") + QString::number(r.MeasDays) + QLatin1Char(':')
                  + QString::number(r.MeasHours);
    ALines << QStringLiteral("\tMemory used Byte / (%)        : ") + QString::number(r.Total_Byte)
                  + QStringLiteral("  /  ") + QString::number(r.Total_MUP);
    if (MeasBytesUsedChanged())
        ALines << QStringLiteral("\tMemory address was corrupt, changed to maximum memory");
}

void AppendBatteryLines(QStringList& ALines, const QString& AAtConnectionLabel)
{
    const TMBC_RES& r = BatteryCalcResult();
    const int mode = DatFormatOptions().DecimalPointMode;
    ALines << QString() << QStringLiteral("\tEstimated battery life calculations");
    ALines << QStringLiteral("\t       At initiation time (%) : ") + FloatToStrWidth(5, 1, mode, r.BSP / 10.0);
    if (!AAtConnectionLabel.isEmpty())
        ALines << AAtConnectionLabel + FloatToStrWidth(5, 1, mode, r.BCP / 10.0);
    ALines << QStringLiteral("\t            Remaining now (%) : ") + FloatToStrWidth(5, 1, mode, r.BNP / 10.0);
}

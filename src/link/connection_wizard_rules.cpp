/*
 * Turns port names, scan results and recorder register values into the texts, flags and numbers
 * that the connection wizard displays. The functions keep no state of their own and touch neither
 * the port nor a window. RecorderWizardInfo is the one that builds on others: it takes the verdict
 * from RecorderRunStatusOk and the wording from RecorderRunStatusText, so a status value added to
 * one of them has to be considered in the other.
 */
#include "link/connection_wizard_rules.h"

#include "foundation/current_logger.h"

QString ComTileCaption(const QString& APortName, const QString& ADeviceName)
{
    // Only the start of the name is compared, so numbered devices match too: "COM5" on
    // "ProlificSerial0" becomes "COM5 (USB)".
    if (ADeviceName.startsWith(QLatin1String("ProlificSerial")))
        return APortName + QStringLiteral(" (USB)");
    return APortName;
}

QString ComPortSettingForPort(const QString& APortName)
{
    // The length test keeps a bare "COM" whole, which would otherwise give an empty setting.
    // "com12" gives "12" because case is ignored.
    if (APortName.size() > 3 && APortName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return APortName.mid(3);
    return APortName;
}

TComTileView ComTileView(TScanResult AStatus, uint8_t ATypeCode, uint16_t ASerial)
{
    TComTileView v;
    if (AStatus == rOK) {
        v.Green = true;
        v.TypeVisible = true;
        TLoggerType type;
        // A code without a known type still leaves the tile green, but without a serial text,
        // since the serial's letter depends on the type.
        if (FindLoggerTypeByCode(ATypeCode, type)) {
            v.TypeText = TypeName(type);
            v.SerialText = TCurrentLogger::GetRecorderLetterAndSerial(type, ASerial);
        } else {
            v.TypeText = QStringLiteral("Unknown");
        }
        return v;
    }
    // A status other than rOK and rError keeps the default view: not green and no labels.
    if (AStatus == rError) {
        v.TypeVisible = true;
        v.TypeText = QStringLiteral("Unavailable");
    }
    return v;
}

QString ConnectStatusText(bool AAnyGreen)
{
    if (AAnyGreen)
        return QStringLiteral("Select a green com port");
    return QStringLiteral(
        "If using a communication box:\rConnect the box to the computer and insert the Tavik\r"
        "If using a USB or Quillor cable:\rConnect cable between the recorder and computer");
}

QString RecorderRunStatusText(int ARunStatus)
{
    switch (ARunStatus) {
    case 0: return QStringLiteral("Initiated without starting");
    case 1: return QStringLiteral("Started but no measurements taken");
    case 2: return QStringLiteral("Data memory full");
    // The empty text means there is nothing to report; RecorderWizardInfo then adds no log line
    // for it.
    case 7: return QString();
    case 8: return QStringLiteral("Fatal address write error");
    case 9: return QStringLiteral("Initiation fault in SNMS");
    case 10: return QStringLiteral("Restart fault: CLK error");
    case 11: return QStringLiteral("POR before start measuring");
    default: return QStringLiteral("Unknown RID error: ") + QString::number(ARunStatus);
    }
}

bool RecorderRunStatusOk(int ARunStatus)
{
    return ARunStatus == 1 || ARunStatus == 2 || ARunStatus == 7;
}

TRecorderWizardInfo RecorderWizardInfo(const TRecorderWizardFacts& F)
{
    TRecorderWizardInfo i;
    i.TypeText = QStringLiteral("Type: ") + F.TypeName;
    i.SerialText = QStringLiteral("Serial: ") + F.RecorderName;
    // Integer division drops the tenths: 987 shows as 98%, and 9 as 0%.
    i.BatteryPercent = F.BatteryTenthsOfPercent / 10;
    i.BatteryText = QStringLiteral("Battery Remaining: ") + QString::number(i.BatteryPercent) + QLatin1Char('%');
    i.MemoryPercent = F.MemoryUsedPercent;
    i.MemoryText = QStringLiteral("Memory Used: ") + QString::number(i.MemoryPercent) + QLatin1Char('%');
    i.SleepMode = F.PcConnectionState != 0;
    if (i.SleepMode) {
        i.Log << QStringLiteral("Recorder was in sleep mode");
    } else {
        i.Log << QStringLiteral("Recorder was in measurement mode");
        i.WarningVisible = true;
        i.DisconnectText = F.BoxConnected ? QStringLiteral("If disconnected or removed from the Harnel")
                                          : QStringLiteral("If disconnect function used or cable unplugged");
    }
    i.StatusOk = RecorderRunStatusOk(F.RunStatus);
    i.StatusHint = RecorderRunStatusText(F.RunStatus);
    if (!i.StatusHint.isEmpty())
        i.Log << i.StatusHint;
    // Tested last because it overrides the run status. With RunStatus 1 the hint becomes "POR
    // Fault" and StatusOk false, while the log keeps the run-status line above the new one.
    if (F.PowerOnResetFault) {
        i.StatusOk = false;
        i.StatusHint = QStringLiteral("POR Fault");
        i.Log << i.StatusHint;
    }
    return i;
}

bool SingleIntervalOnlyType(TLoggerType AType)
{
    switch (static_cast<int>(AType)) {
    case 20: case 22: case 23: case 28: case 44:
        return true;
    default:
        return false;
    }
}

TDateTime RestartStartTime(TDateTime ANow)
{
    // A TDateTime counts in days, so 1/240 of a day is 1440 / 240 = 6 minutes.
    return ANow + 1.0 / 240.0;
}

int BaudRateAfterWizard(int ABaudRate, bool ABaudTrimOn, int ATrimmedBaud, int ATypeBaud)
{
    // Both limits are excluded: with the trim on, 4800 gives the trimmed rate, while 2400 and 9600
    // give the type's rate.
    if (ABaudRate > 2400 && ABaudRate < 9600 && ABaudTrimOn)
        return ATrimmedBaud;
    return ATypeBaud;
}

#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/logger_type.h"
#include "link/com_scanner.h"

// The decisions of the connection wizard, apart from its window.

// A COM tile's caption: the port name, with " (USB)" for the ports of a
// USB serial adapter cable (driver device name "ProlificSerial...").
QString ComTileCaption(const QString& APortName, const QString& ADeviceName);

// The port setting for a port the user picked: "COM3" gives "3" (the
// settings files' port number); any other name (a device such as
// "ttyUSB0", or a path) is kept whole.
QString ComPortSettingForPort(const QString& APortName);

// What a COM tile shows for its scanner's result.
struct TComTileView {
    bool Green = false;        // a recorder answered
    bool TypeVisible = false;  // the type label (and, when green, the serial label)
    QString TypeText;
    QString SerialText;
};
TComTileView ComTileView(TScanResult AStatus, uint8_t ATypeCode, uint16_t ASerial);

// The text above the tiles: how to find a recorder, or which tile to pick.
QString ConnectStatusText(bool AAnyGreen);

// The recorder's run status (register 47) as the Recorder page shows it,
// and whether it is a good one.
QString RecorderRunStatusText(int ARunStatus);
bool RecorderRunStatusOk(int ARunStatus);

// What the Recorder page shows about the connected recorder.
struct TRecorderWizardInfo {
    QString TypeText;     // "Type: " + type name
    QString SerialText;   // "Serial: " + recorder name
    int BatteryPercent = 0;
    QString BatteryText;  // "Battery Remaining: N%"
    int MemoryPercent = 0;
    QString MemoryText;   // "Memory Used: N%"
    bool SleepMode = false;  // register 45 not 0
    // Shown when the recorder was taken out of measurement mode.
    bool WarningVisible = false;
    QString DisconnectText;
    bool StatusOk = true;  // the OK picture, else the error picture
    QString StatusHint;
    QStringList Log;       // the lines of the page's log
};
struct TRecorderWizardFacts {
    QString TypeName;
    QString RecorderName;
    int BatteryTenthsOfPercent = 0;
    int MemoryUsedPercent = 0;
    int PcConnectionState = 0;  // register 45
    int RunStatus = 0;          // register 47
    bool BoxConnected = false;
    bool PowerOnResetFault = false;
};
TRecorderWizardInfo RecorderWizardInfo(const TRecorderWizardFacts& AFacts);

// The recorder types whose sequences have a single interval only: the
// interval-mode question is not asked for them.
bool SingleIntervalOnlyType(TLoggerType AType);

// The start time offered by "Restart recorder with the same sampling
// interval": six minutes from now.
TDateTime RestartStartTime(TDateTime ANow);

// The link's baud rate after the wizard when its port is closed: the trimmed
// rate for a rate between 2400 and 9600 while the trim is on, else the
// type's rate.
int BaudRateAfterWizard(int ABaudRate, bool ABaudTrimOn, int ATrimmedBaud, int ATypeBaud);

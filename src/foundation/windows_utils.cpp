/*
 * Gives sibling applications the program's file path through per-user settings, and lists the
 * serial ports for a caller to choose from.
 */
#include "foundation/windows_utils.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QSettings>

#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/program_folder.h"

bool TWindowsUtils::AddApplicationPathToRegistry(TApplicationType applicationType, QString* AFailure)
{
    const QString name = ApplicationName(applicationType);
    // Both cases end before any settings are opened, so AFailure is left as the caller passed it.
    if (name.isEmpty() || !QCoreApplication::instance())
        return false;
    QSettings settings(QStringLiteral("Veltara"), name);
    QString reason;
    TEarlierSettingsFile earlier = TEarlierSettingsFile::KeptAsItWas;
    if (ChangeSettingsWhole(
            settings,
            [](QSettings& ASettings) { ASettings.setValue(QStringLiteral("Directory"), ProgramFilePath()); },
            &reason, &earlier))
        return true;
    if (AFailure)
        *AFailure = SettingsNotKeptText(QStringLiteral("The program folder setting"), reason, earlier);
    return false;
}

QStringList TWindowsUtils::GetComPorts()
{
    QStringList result;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        const QString description = port.description();
        // Exactly two entries go in per port, even when both texts are empty, so port i has its
        // name at 2*i and its description at 2*i+1.
        result << port.portName() << (description.isEmpty() ? port.systemLocation() : description);
    }
    return result;
}

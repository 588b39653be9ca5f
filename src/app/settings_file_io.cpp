#include "app/settings_file_io.h"

#include <QFileInfo>
#include <exception>

#include "foundation/ini_store.h"

namespace {
void setError(QString* AError, const QString& text)
{
    if (AError)
        *AError = text;
}
}  // namespace

bool OpenSettingsFile(const QString& fileName, TIniStore& AStore, QString* AError)
{
    try {
        AStore.LoadFromFile(fileName);
        return true;
    } catch (const std::exception& e) {
        AStore.Clear();
        AStore.SetFileName(fileName);
        setError(AError, QStringLiteral("Unable to read the settings file %1: %2")
                             .arg(fileName, QString::fromLocal8Bit(e.what())));
        return false;
    }
}

bool UpdateSettingsFile(const TIniStore& AStore, QString* AError, bool* AWritten)
{
    if (AWritten)
        *AWritten = false;
    const QString fileName = AStore.FileName();
    if (fileName.isEmpty()) {
        setError(AError, QStringLiteral("The settings file has no name."));
        return false;
    }
    try {
        if (QFileInfo::exists(fileName)) {
            TIniStore onDisk;
            onDisk.LoadFromFile(fileName);
            if (onDisk.ToLines() == AStore.ToLines())
                return true;
        }
        AStore.SaveToFile(fileName);
        if (AWritten)
            *AWritten = true;
        return true;
    } catch (const std::exception& e) {
        setError(AError, QStringLiteral("Unable to write the settings file %1: %2")
                             .arg(fileName, QString::fromLocal8Bit(e.what())));
        return false;
    }
}

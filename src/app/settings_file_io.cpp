/*
 * Loads settings files into a TIniStore and writes them back only when their lines differ from
 * those on disk, turning each std::exception into a false result with a message. Both public
 * update functions hand their own writer to updateSettingsFile, which keeps the shared steps in
 * one place: check the name, compare with the disk, then write. The store carries the file name
 * from loading to saving, so it must have been given one before an update.
 */
#include "app/settings_file_io.h"

#include <QFileInfo>
#include <exception>

#include "foundation/ini_store.h"
#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/text_codec.h"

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
        // Clear drops whatever a load cut short may have put in the store. The name is set after
        // it, so that a later update still knows its file.
        AStore.Clear();
        AStore.SetFileName(fileName);
        setError(AError, QStringLiteral("Unable to read the settings file %1: %2")
                             .arg(fileName, QString::fromLocal8Bit(e.what())));
        return false;
    }
}

namespace {
bool updateSettingsFile(const TIniStore& AStore, QString* AError, bool* AWritten, TEarlierSettingsFile* AEarlier,
                        void (*AWrite)(const TIniStore& AStore, const QString& AFileName))
{
    // Both outputs are set before the first return, so the caller reads a defined value on every
    // path.
    if (AWritten)
        *AWritten = false;
    if (AEarlier)
        *AEarlier = TEarlierSettingsFile::NoneWasThere;
    const QString fileName = AStore.FileName();
    if (fileName.isEmpty()) {
        setError(AError, QStringLiteral("The settings file has no name."));
        return false;
    }
    // Taken before the writer runs: after a failure the disk alone no longer tells whether there
    // was a file to lose.
    const bool hadFile = QFileInfo(fileName).isFile();
    try {
        if (QFileInfo::exists(fileName)) {
            TIniStore onDisk;
            // A file that exists but cannot be read throws here, before AWrite, so it counts as a
            // failed update and is not overwritten.
            onDisk.LoadFromFile(fileName);
            // Lines are compared, not bytes. Equal lines return true with AWritten still false.
            if (onDisk.ToLines() == AStore.ToLines())
                return true;
        }
        AWrite(AStore, fileName);
        if (AWritten)
            *AWritten = true;
        return true;
    } catch (const std::exception& e) {
        setError(AError, QStringLiteral("Unable to write the settings file %1: %2")
                             .arg(fileName, QString::fromLocal8Bit(e.what())));
        // The writers replace the file only once the new one is whole: an
        // earlier file still there is the one that was.
        if (AEarlier && hadFile)
            *AEarlier = QFileInfo(fileName).isFile() ? TEarlierSettingsFile::KeptAsItWas
                                                     : TEarlierSettingsFile::NotPutBack;
        return false;
    }
}
}  // namespace

QString SettingsFileNotWrittenText(const QString& AError, TEarlierSettingsFile AEarlier)
{
    // The error may end with the system's reason, which has no full stop.
    QString text = AError.trimmed();
    // "Access denied" becomes "Access denied." so that the sentence on the earlier file can follow
    // it.
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')))
        text += QLatin1Char('.');
    if (const QString earlier = EarlierSettingsFileText(AEarlier); !earlier.isEmpty())
        text += QLatin1Char(' ') + earlier;
    return text;
}

bool UpdateSettingsFile(const TIniStore& AStore, QString* AError, bool* AWritten, TEarlierSettingsFile* AEarlier)
{
    return updateSettingsFile(AStore, AError, AWritten, AEarlier,
                              [](const TIniStore& AIni, const QString& AFileName) { AIni.SaveToFile(AFileName); });
}

bool UpdateSettingsFileThroughPart(const TIniStore& AStore, QString* AError, bool* AWritten,
                                   TEarlierSettingsFile* AEarlier)
{
    return updateSettingsFile(AStore, AError, AWritten, AEarlier, [](const TIniStore& AIni, const QString& AFileName) {
        // The bytes SaveToFile writes.
        WriteFileThroughPart(AFileName, EncodeTextFileBytes(AIni.ToText()));
    });
}

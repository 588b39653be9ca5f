#pragma once
#include <QString>

#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"

class TIniStore;

// Loading and saving of the settings files (per-type, per-recorder, template
// list). A file is read whole into a store and written back whole, only when
// its content changed, and atomically; failures come back as a message that
// names the file, never as an exception.

// Loads fileName into AStore and remembers the name. A missing file gives an
// empty store and true. False, with AError naming the file, when it exists
// but cannot be read; the store is then empty.
bool OpenSettingsFile(const QString& fileName, TIniStore& AStore, QString* AError);

// Writes AStore to its file when the file is missing or holds other content.
// AWritten tells whether the file was written. False, with AError naming the
// file and AEarlier what became of the earlier file, when it could not be
// written (the file on disk is then untouched).
bool UpdateSettingsFile(const TIniStore& AStore, QString* AError, bool* AWritten = nullptr,
                        TEarlierSettingsFile* AEarlier = nullptr);

// What is told when a settings file could not be written: AError, and what
// became of the earlier file (nothing of it when there was none).
QString SettingsFileNotWrittenText(const QString& AError, TEarlierSettingsFile AEarlier);

// The same, written through the fixed temporary "<file>.part" under a lock
// (WriteFileThroughPart): for a file that workflows replace while others may
// write it, so that a write cut short leaves no file of a random name.
bool UpdateSettingsFileThroughPart(const TIniStore& AStore, QString* AError, bool* AWritten = nullptr,
                                   TEarlierSettingsFile* AEarlier = nullptr);

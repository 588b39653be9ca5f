#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/date_time.h"

// The main window carries the current recorder and measurement for the whole
// program: its folders, file names and recent lists. The engine keeps them
// here, so the settings files, the image readers and the type switch work
// without a window; the main form reads and sets the same fields.
// ResetGlobals("app") restores the start values.
struct TMainFormState {
    // Program folder (where the per-type settings files and Templets.INI lie).
    QString Dir;
    // Folder of the current type below the program folder.
    QString PriTypeDir;
    // Folder of the current recorder's files (ends in a separator).
    QString DataPath;
    // The recorder's RID file and the current measurement's MID file.
    QString RecorderFileName;
    QString DataFileName;
    // Folder of the factory backups, and the current recorder's backup.
    QString RBDPath;
    QString RBDFileName;
    bool RBDLoaded = false;
    // Full path of the current type's settings file and of the template list.
    QString TypeIniFileName;
    QString TemplateListFileName;

    // The user-defined data folder and its definition.
    QString UserDataPath;
    QString UserPathIdentity = QStringLiteral("Current user def.");
    int UserPathIndex = 0;
    // Folder of the last data-file import (starts as Dir).
    QString ImportPath;

    // Recent lists, newest first.
    QStringList RecentRecorders;
    QStringList RecentImportFiles;
    QStringList RecentMeasurements;

    // Last retrieved sequence: written from LastUplMeasNr, read back into
    // TestLastUplMeasNr; the counts of the last identification and those
    // read back from the recorder's settings file.
    int LastUplMeasNr = 0;
    int TestLastUplMeasNr = 0;
    int LastUplNrData = 0;
    int LastUplNrByte = 0;
    int StoredUplNrData = 0;
    int StoredUplNrByte = 0;
    // Data folder stored in the recorder's settings file.
    QString StoredDataPath;

    // The opened measurement's image had its power-down counter set
    // (register 57): its reference values are not taken until a recorder is
    // opened again.
    bool MidStatusByteSet = false;

    // A retrieved file group was copied into the conversion folder, and where.
    bool FileGroupCopied = false;
    QString CopiedFilePath;

    // Modification time of the RID file read last, and as "ddddd tt" text
    // for the recorder information report.
    TDateTime RidFileDateTime = 0;
    QString RidFileTimeText;

    // When the program started (kept with the last sequence definition).
    TDateTime ProgramStartTime = 0;
};

TMainFormState& MainFormState();

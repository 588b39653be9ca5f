#pragma once
#include <QString>

class TMainForm;

// File > Import Data File with its recent list, and File > Recorder Backup.
void BindImportBackupCommands(TMainForm& AForm);

// Opens a converted data file from any folder in the chart and table window
// (its conversion report first, when there is one) and puts it first in the
// recent-import list. A file that is not a data file is refused with the
// reader's message, which names the file and the line; the list is then
// left as it was. True when it opened.
bool ImportDataFile(TMainForm& AForm, const QString& AFileName);

// File > Recorder Backup once the user picked AFileName: the file's checks,
// the question, then the restore into the recorder.
void RestoreBackupFile(TMainForm& AForm, const QString& AFileName);

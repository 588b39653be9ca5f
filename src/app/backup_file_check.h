#pragma once
#include <QString>

#include "app/view_commands.h"
#include "foundation/logger_type.h"

class TRegisterImage;

// File > Recorder Backup: the backup file a user picks is checked before
// anything is sent to the recorder: its name (the type's letters, the
// extension), its size and the serial number it holds.

// The open dialog: "Select a recorder *.RBD/RBN file" and the backup files
// "T*.RB*" for type 0, else "Select a recorder *.RBD file" and *.RBD.
QString BackupDialogTitle(TLoggerType AType);
QString BackupDialogFilter(TLoggerType AType);

// The name must hold the type's letters ("V" also for type 19), the
// extension must be .RBD (.RBN also for type 0). Empty Text when it is
// right.
TWorkflowMessage CheckBackupFileName(const QString& AFileName, TLoggerType AType);

// A backup read into AImage must be a whole register image of the type
// (AImageSize bytes) and carry the serial number of its file name (the
// number after the letters, registers 4-5). Empty Text when it does.
TWorkflowMessage CheckBackupImage(const QString& AFileName, const TRegisterImage& AImage, int AImageSize,
                                  int ABytesRead);

// "Ready to restore backup file to recorder?" with the recorder name.
TWorkflowMessage RestoreBackupQuestion(const QString& AFileName);

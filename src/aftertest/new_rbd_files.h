#pragma once
#include <QString>
#include <QStringList>

class TCurrentLogger;

// Copies of the recorders' backup calibration files with the coefficients
// of a calibration list's channel replaced by the fitted ones: the sources
// in "RBD" beside the list stay as they are, the copies go to "RBD_New".

// The byte offset of the channel's 120-byte coefficient block in a backup
// file of the recorder type: "S" 529, "P" the pressure block, "H" the
// temperature block. Throws std::runtime_error "Unsupported" for any other
// letter, and names the type when it has no such block.
int NewRbdTargetOffset(QChar ALetter, int ATypeNr);

struct TNewRbdResult {
    QString ResultFile;  // the result list written
    QStringList Failed;  // "Failed <backup>: <why>", one per entry not written
};

// Writes the copies of one list and the result list (the list's name +
// ".txt"): its own name, an empty line, one line per copy made; then the
// entries that failed with their reasons.
// Throws for "Unsupported", an unreadable list or an unwritable result list.
TNewRbdResult CreateNewRbdFiles(const QString& AListFile, const TCurrentLogger& ALogger);

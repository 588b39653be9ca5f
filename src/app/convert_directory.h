#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// "Convert All Files In Directory": which measurements of a folder are
// converted. For each recorder file (*.RID) the newest measurement that has
// its dump (.DAD) beside its MID file is taken; one converted before (its
// .DAB is there) is left alone unless the user wants those too.

struct TConvertDirectoryItem {
    QString RidFile;   // names in the folder, as found
    QString MidFile;
    int Sequence = 0;  // the measurement's number in front of the recorder's name
    bool Reconvert = false;  // no .DAB yet
    QString DatFile;   // N + base + ".DAT"
    QString DabFile;   // N + base + ".DAB"
};

struct TConvertDirectoryPlan {
    std::vector<TConvertDirectoryItem> Items;
    // Set when a measurement's number is not a whole number; the
    // conversion stops there.
    QString Error;
};

// AFileNames: the names of the files in the folder (no paths). Extensions
// match without regard to case.
TConvertDirectoryPlan PlanDirectoryConversion(const QStringList& AFileNames, bool AViewOld);
